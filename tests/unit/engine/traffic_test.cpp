/*
 * Loads pages from a local server and checks what a NetworkObserver is told of their requests: the
 * verdict asked for, the body, and how each one ended. Recorder answers the engine's calls and
 * files them by path, and the tests wait on it until a path has been gated or has ended. A path
 * with "held" in it stays at the gate until the test lets it through, which fixes the order of
 * events that would otherwise race. Several tests follow pop-ups from opening to closing, which
 * the engine does by itself once they have served.
 */
#include <gmock/gmock.h>

#include "base/gzip.h"
#include "engine/net_errors.h"
#include "engine/running_engine.h"

namespace quovix::engine {
namespace {

using TrafficTest = RunningEngine;
using testing::HasSubstr;
using testing::Not;

/// Refuses paths with "refused" in them, saves those with "saved" and copies every other body.
class Recorder : public NetworkObserver {
 public:
  // What is known of one path so far. The completion stays empty until on_end, which is how a
  // request under way is told from an ended one.
  struct Seen {
    ResourceType type = ResourceType::Other;
    std::string upload;
    std::string body;
    std::optional<Completion> completion;
  };

  void on_request(const Request& request, std::string upload, Gate gate) override {
    Verdict verdict{.allowed = !request.url.contains("refused")};
    // Added to this one hop only, so that a test can see whether the header leaks to the next.
    if (request.url.ends_with("/hop1")) verdict.extra_headers = {{"X-Secret", "1"}};
    if (const auto to = sent_elsewhere.find(request.url); to != sent_elsewhere.end())
      verdict.url = to->second;
    if (request.url.contains("held")) {
      {
        // The gate is stored before the request is noted: a test woken by the note may call
        // let_through at once, and must find it here.
        std::scoped_lock lock(mutex_);
        held_.emplace(request.url.substr(request.url.rfind('/')),
                      std::pair(std::move(gate), std::move(verdict)));
      }
      return note_request(request, upload);
    }
    // Noted before the gate opens, because noting starts a fresh record and would wipe a body or
    // an ending that had already arrived.
    note_request(request, upload);
    // The verdict is given from another thread. The temporary jthread joins at the end of this
    // statement, so the references that it captures stay valid.
    std::jthread([&] { gate(verdict); });
  }

  /// Lets through a request that the gate has held, with "held" in its path.
  void let_through(const std::string& path) {
    // Moved out under the lock but called after it, so that whatever the gate sets off can take
    // mutex_ again. A path that is not held makes at() throw, and each one can be let through only
    // once, as its gate is moved away.
    std::pair<Gate, Verdict> held;
    {
      std::scoped_lock lock(mutex_);
      held = std::move(held_.at(path));
    }
    held.first(std::move(held.second));
  }

  BodyTap on_response(const Request& request, const Response&) override {
    return request.url.contains("saved") ? BodyTap::Save : BodyTap::Copy;
  }

  void on_body(const Request& request, std::string_view chunk) override {
    // Chunks are appended as they come, so a body read before the request has ended may be
    // partial.
    update(request, [&](Seen& seen) { seen.body += chunk; });
  }

  void on_end(const Request& request, const Completion& completion) override {
    update(request, [&](Seen& seen) { seen.completion = completion; });
  }

  bool on_download(const Download& download) override {
    // Other states are passed over. A complete file goes in as a single chunk under its URL, so
    // that tests read saved and copied bodies in the same way; update needs nothing of the request
    // but that URL.
    if (download.state == Download::State::Complete) {
      on_body({.url = download.url}, read_file(download.path).value());
    }
    return true;
  }

  // Returns a copy of the record taken under the lock, so that the caller can read it while the
  // engine goes on writing. When the patience runs out, the check fails but the coroutine still
  // returns: the copy is then the last state looked at, or an empty one, and its completion may be
  // missing.
  Task<Seen> until(std::string path, std::function<bool(const Seen&)> holds) {
    Seen copy;
    const auto check = [&] {
      std::scoped_lock lock(mutex_);
      return seen_.contains(path) && holds(copy = seen_[path]);
    };
    EXPECT_TRUE(co_await changed_.wait(check, deadline_after(kPatience))) << path;
    co_return copy;
  }

  Task<Seen> gated(std::string path) {
    // The entry's existence is enough, whatever it holds.
    return until(std::move(path), [](const Seen&) { return true; });
  }

  Task<Seen> ended(std::string path) {
    return until(std::move(path), [](const Seen& seen) { return seen.completion.has_value(); });
  }

  /// How many requests with `prefix` in their path the gate has seen, and how many of them ended.
  std::pair<int, int> count(std::string_view prefix) {
    std::scoped_lock lock(mutex_);
    int gated = 0;
    int ended = 0;
    for (const auto& [path, seen] : seen_) {
      if (!path.starts_with(prefix)) continue;
      ++gated;
      // Adds 1 for an ended request and 0 for another: with /pop-up-0 ended and /pop-up-1 only
      // gated, "/pop-up-" gives {2, 1}.
      ended += seen.completion.has_value();
    }
    return {gated, ended};
  }

  /// Set before the page opens: requests for these URLs go to others.
  std::map<std::string, std::string> sent_elsewhere;

  bool mentions(std::string_view text) {
    std::scoped_lock lock(mutex_);
    // Searches the keys of seen_, which begin at the last slash of a URL, so a text in the host or
    // in an earlier directory is not found.
    return std::ranges::any_of(seen_,
                               [&](const auto& entry) { return entry.first.contains(text); });
  }

 private:
  /// Tells the test of a request once it can be let through.
  void note_request(const Request& request, const std::string& upload) {
    // Replaces the whole record: a second request for the same path starts without the first one's
    // body and completion.
    update(request, [&](Seen& seen) { seen = {.type = request.type, .upload = upload}; });
  }

  void update(const Request& request, const std::function<void(Seen&)>& change) {
    {
      std::scoped_lock lock(mutex_);
      change(seen_[request.url.substr(request.url.rfind('/'))]);
    }
    // Waiters run their check under mutex_, so they are woken after it has been let go.
    changed_.notify_all();
  }

  // Guards seen_ and held_, which the engine's calls and the test both use. sent_elsewhere is read
  // without it and must not change once a page is open.
  std::mutex mutex_;
  Condition changed_;
  std::map<std::string, Seen> seen_;
  std::map<std::string, std::pair<Gate, Verdict>> held_;
};

// Two pages run the same document at once, told apart by the hash, and every source of requests
// puts its page's name into the path. A request reported to the wrong page's recorder thus shows
// by its name.
TEST_F(TrafficTest, GateSeesEveryRequestUnderItsOwnPage) {
  server_.page("/", fmt::format(R"(<body><script>
      const who = location.hash.slice(1);
      document.body.append(Object.assign(document.createElement('iframe'), {{src: '{}#' + who}}));
      new Worker('/worker.js?worker-' + who);
      new SharedWorker('/worker.js?shared-' + who);
      navigator.serviceWorker.register('/worker.js?service-' + who);
      window.open('/refused-popup-' + who);
      fetch('/redirect-' + who);
      </script>)",
                                server_.url("/frame", "localhost")));
  // The frame is loaded under another host name than its parent, and passes on the name that it
  // was given in its hash.
  server_.page("/frame", "<script>fetch('/refused-frame-' + location.hash.slice(1))</script>");
  const std::string pages[] = {"alpha", "omega"};
  for (const auto& who : pages) {
    for (auto kind : {"worker", "shared", "service"}) {
      // Routed with its query, as each worker reads its name from there: /worker.js?shared-alpha
      // fetches /refused-shared-alpha, since slice(1) drops the question mark.
      server_.script(fmt::format("/worker.js?{}-{}", kind, who),
                     "fetch('/refused-' + location.search.slice(1))");
    }
    // Only the second hop has "refused" in its path, so the gate must be asked again after the
    // redirect.
    server_.route("/redirect-" + who, "302 Found\r\nLocation: /refused-hop-" + who, "");
  }

  const auto visit = [&](std::string who, std::string other) -> Task<> {
    const auto recorder = std::make_shared<Recorder>();
    auto page = co_await open({.network = recorder});
    co_await load(*page, server_.url("/#" + who));
    for (auto source : {"frame", "worker", "shared", "service", "popup", "hop"}) {
      // Each of the six sources must reach this page's gate, and the server must never have seen
      // the path. Everything but the pop-up comes from a fetch, the redirected hop included, hence
      // Xhr.
      const auto path = fmt::format("/refused-{}-{}", source, who);
      const auto seen = co_await recorder->gated(path);
      EXPECT_EQ(seen.type, path.contains("popup") ? ResourceType::PopUp : ResourceType::Xhr);
      EXPECT_EQ(server_.seen(path), "");
    }
    // Checked last, when all six requests of this page have come in.
    EXPECT_FALSE(recorder->mentions(other));
  };
  // The visits overlap, so that a mix-up between the pages has a chance to happen.
  run_task([&] { return both(visit(pages[0], pages[1]), visit(pages[1], pages[0])); });
}

/// How many pop-ups of `page` Chromium still has, or -1 when it does not say.
Task<int> pop_ups_still_open(Page& page) {
  // Targets count when their openerId is this page's main frame, which leaves out pop-ups of other
  // pages. The short limit keeps callers that poll or report a failure from hanging on a stalled
  // browser.
  auto targets = co_await page.call("Target.getTargets", {}, 10s);
  if (!targets) co_return -1;
  co_return static_cast<int>(std::ranges::count_if(
      (*targets)["targetInfos"],
      [&](const Json& info) { return string_member(info, "openerId") == page.main_frame_id(); }));
}

/// How many pop-ups of `page` are still open once none is, or once the test's patience runs out.
Task<int> pop_ups_left(Page& page) {
  const auto deadline = deadline_after(kPatience);
  int left = co_await pop_ups_still_open(page);
  // An answer of -1 is not zero, so the loop asks again. A final -1 means that the last question
  // got no answer, not that a pop-up is left.
  while (left != 0 && Clock::now() < deadline) {
    co_await sleep_for(20ms);
    left = co_await pop_ups_still_open(page);
  }
  co_return left;
}

/// What has become of the pop-ups of `page`, which keeps them in `windows`, for a failure to show
/// where they stalled. A pop-up's request reaches the gate only once it has attached and been
/// resumed. The page is asked only briefly, as it may be what stalled.
Task<std::string> pop_ups_so_far(Page& page, Recorder& recorder) {
  // The closed ones are worked out, not observed: 300 opened with 40 still open gives 260 closed.
  // When either number is missing, both texts say "unknown".
  const int open = co_await pop_ups_still_open(page);
  const auto [first_gated, first_ended] = recorder.count("/pop-up-");
  const auto [later_gated, later_ended] = recorder.count("/later-");
  const auto answer =
      co_await page.call("Runtime.evaluate", {{"expression", "windows.length"}}, 5s);
  const Json opened = answer ? (*answer)["result"]["value"] : Json();
  const bool counted = opened.is_number_integer() && open >= 0;
  co_return fmt::format(
      "pop-ups opened: {}, attached and resumed: {} + {}, their documents passed: {} + {}, "
      "still open: {}, closed: {}",
      counted ? std::to_string(opened.get<int>()) : "unknown", first_gated, later_gated,
      first_ended, later_ended, open,
      counted ? std::to_string(opened.get<int>() - open) : "unknown");
}

// The count at the end is 300 from the first loop, the held pop-up and those of the second loop:
// with 12 later ones, /later-11 is the last and 313 windows must have closed.
TEST_F(TrafficTest, PopUpsOpenedInALoopLeaveTheirOpenerAnswering) {
  // The first loop holds the opener's renderer until it ends. The second lets it answer between
  // its pop-ups, and goes on for as long as the gate holds the pop-up that it opened first.
  server_.page("/", R"(<script>
      const windows = [];
      for (let i = 0; i < 300; i++) windows.push(open('/pop-up-' + i));
      let opened = 0;
      async function openWhileHeld() {
        const held = open('/held-pop-up');
        windows.push(held);
        for (; !held.closed; opened++) {
          windows.push(open('/later-' + opened));
          await new Promise((done) => setTimeout(done));
        }
      }
      function allClosed() {
        return new Promise((done) => {
          const check = () => (windows.every((w) => w.closed) ? done(windows.length) : setTimeout(check, 20));
          check();
        });
      }
      </script>)");
  // The loop is started with send, because evaluate would wait for its promise, which settles only
  // after the held pop-up has closed. The texts streamed behind a check are made only when it
  // fails, so pop_ups_so_far does not disturb a passing run.
  run_task([&] -> Task<> {
    const auto recorder = std::make_shared<Recorder>();
    auto page = co_await open({.network = recorder});
    co_await load(*page, server_.url("/"));
    EXPECT_EQ(co_await evaluate(*page, "1"), Json(1)) << co_await pop_ups_so_far(*page, *recorder);
    EXPECT_EQ((co_await recorder->ended("/pop-up-299")).type, ResourceType::PopUp);

    page->send("Runtime.evaluate", {{"expression", "loop = openWhileHeld()"}});
    EXPECT_EQ((co_await recorder->gated("/held-pop-up")).type, ResourceType::PopUp);
    EXPECT_EQ((co_await recorder->gated("/later-0")).type, ResourceType::PopUp);
    const auto opened = co_await evaluate(*page, "opened");
    EXPECT_TRUE(opened && opened->is_number_integer())
        << dump_json(opened.value_or(nullptr)) << "; " << co_await pop_ups_so_far(*page, *recorder);

    recorder->let_through("/held-pop-up");
    EXPECT_EQ((co_await recorder->ended("/held-pop-up")).type, ResourceType::PopUp);
    const auto ended = co_await evaluate(*page, "loop.then(() => opened)");
    const int later = ended && ended->is_number_integer() ? ended->get<int>() : 0;
    EXPECT_GT(later, 0) << dump_json(ended.value_or(nullptr));
    if (later == 0) co_return;
    EXPECT_EQ((co_await recorder->ended(fmt::format("/later-{}", later - 1))).type,
              ResourceType::PopUp);
    EXPECT_EQ(co_await evaluate(*page, "allClosed()"), Json(301 + later))
        << co_await pop_ups_so_far(*page, *recorder);
  });
}

// An empty pop-up is kept, minimized, while its opener may still send it somewhere, and goes with
// its opener's document. Closed as they were shown, a loop of a few hundred such pop-ups once held
// the renderer that they share with their opener for minutes, so that its load event never came.
TEST_F(TrafficTest, PopUpsThatMakeNoRequestAreClosed) {
  // Three ways to open an empty window and 300 more of the first kind make the 303 named below.
  server_.page("/", R"(<script>
      const windows = [open(), open('about:blank'), open('', 'named')];
      for (let i = 0; i < 300; i++) windows.push(open());
      </script>)");
  server_.page("/next", "<p>the next page");
  // The first script waits until each window is both open and hidden, so one closed too early
  // keeps it from finishing. Only the move to /next may then close them, and that takes a while,
  // so the count is polled.
  run_task([&] -> Task<> {
    auto page = co_await open();
    co_await load(*page, server_.url("/"));
    const auto kept = co_await evaluate(*page, R"(new Promise((done) => {
        const hidden = (w) => !w.closed && w.document.visibilityState === 'hidden';
        const check = () => (windows.every(hidden) ? done(true) : setTimeout(check, 20));
        check();
      }))");
    EXPECT_EQ(kept, Json(true)) << "pop-ups still open: " << co_await pop_ups_still_open(*page);

    co_await load(*page, server_.url("/next"));
    const int left = co_await pop_ups_left(*page);
    EXPECT_EQ(left, 0) << "pop-ups of 303 still open after the opener's document went";
  });
}

// Sent on while its first document is held at the gate, a pop-up's first navigation is given up;
// the pop-up must stay until the second one has passed.
TEST_F(TrafficTest, APopUpSentOnIsKeptForItsNextDocument) {
  // Both paths contain "held", so each document waits at the gate for the test.
  server_.page("/", "<script>const w = open('/first-held');</script>");
  server_.page("/second-held", "<p>the second document");
  // The first document is let through only after the second has reached the gate, so its
  // navigation is already replaced and must end as aborted. The ", 1" gives the script a plain
  // number as its value. Each missing completion has already failed inside ended, and returning
  // avoids reading an empty optional.
  run_task([&] -> Task<> {
    const auto recorder = std::make_shared<Recorder>();
    auto page = co_await open({.network = recorder});
    co_await load(*page, server_.url("/"));
    co_await recorder->gated("/first-held");
    co_await evaluate(*page, "w.location = '/second-held', 1");
    co_await recorder->gated("/second-held");
    recorder->let_through("/first-held");
    const auto first = co_await recorder->ended("/first-held");
    if (!first.completion) co_return;
    EXPECT_EQ(first.completion->error_code, kErrAborted);
    recorder->let_through("/second-held");
    const auto second = co_await recorder->ended("/second-held");
    if (!second.completion) co_return;
    EXPECT_EQ(second.completion->error_code, 0);
    EXPECT_THAT(second.body, HasSubstr("the second document"));
    EXPECT_EQ(second.type, ResourceType::PopUp);
    const int left = co_await pop_ups_left(*page);
    EXPECT_EQ(left, 0) << "the pop-up is still open after its document passed";
  });
}

// A pop-up's requests are followed by the Fetch domain alone, which does not tell that one was
// given up: they end in the record when the pop-up goes.
TEST_F(TrafficTest, APopUpThatGoesEndsItsRequests) {
  // The server never answers this path, so the request can end only through the pop-up's closing.
  server_.hang("/never");
  // The pop-up's document is a blob and asks the server for nothing itself; its one request is the
  // fetch. The closing tag is split in two, as the parser would otherwise end the outer script
  // there.
  server_.page("/", fmt::format(R"(<script>
      const w = open(URL.createObjectURL(new Blob(['<script>fetch("{}")</' + 'script>'],
                                                  {{type: 'text/html'}})));
      </script>)",
                                server_.url("/never")));
  // The gate sees the request before the server does. Waiting for the server as well makes sure
  // that the request is under way when the window closes, not just about to leave.
  run_task([&] -> Task<> {
    const auto recorder = std::make_shared<Recorder>();
    auto page = co_await open({.network = recorder});
    co_await load(*page, server_.url("/"));
    co_await recorder->gated("/never");
    const auto deadline = deadline_after(kPatience);
    while (server_.seen("/never").empty() && Clock::now() < deadline) co_await sleep_for(10ms);
    if (server_.seen("/never").empty()) {
      ADD_FAILURE() << "the pop-up's request never reached the server";
      co_return;
    }
    EXPECT_EQ(co_await evaluate(*page, "w.close(), 1"), Json(1));
    const auto never = co_await recorder->ended("/never");
    if (!never.completion) co_return;
    EXPECT_EQ(never.completion->error_code, kErrAborted);
    EXPECT_EQ(never.type, ResourceType::Xhr);
  });
}

TEST_F(TrafficTest, EachHopEndsWithItsOwnHeaders) {
  // The two cookies must arrive as two headers: joined into one or cut to the last, they would
  // fail the superset check.
  server_.route("/hop1", "302 Found\r\nLocation: /hop2\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2", "");
  // Port 1 is one that Chromium refuses to connect to, so the last hop fails by itself with a
  // known error and needs no server.
  server_.route("/hop2", "302 Found\r\nLocation: http://127.0.0.1:1/unsafe", "");
  // Waiting for the last hop first means that the redirects before it have been followed.
  // X-Secret, which the verdict adds to /hop1, must reach the server there and not travel on to
  // /hop2.
  run_task([&] -> Task<> {
    const auto recorder = std::make_shared<Recorder>();
    auto page = co_await open({.network = recorder});
    page->send("Page.navigate", {{"url", server_.url("/hop1")}});
    const auto last = (co_await recorder->ended("/unsafe")).completion.value();
    EXPECT_EQ(net_error_name(last.error_code), "ERR_UNSAFE_PORT");

    const auto first = (co_await recorder->ended("/hop1")).completion->response.value();
    EXPECT_TRUE(first.is_redirect);
    EXPECT_THAT(first.headers,
                testing::IsSupersetOf(Headers{{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}}));
    EXPECT_THAT(server_.seen("/hop1"), HasSubstr("X-Secret: 1"));
    EXPECT_THAT(server_.seen("/hop2"), Not(HasSubstr("X-Secret")));
  });
}

TEST_F(TrafficTest, TapsBodiesByteForByte) {
  // The page ends in a lone 0xE9 byte, which is not valid UTF-8, so a body that went through text
  // decoding would come out changed. It stands in a literal of its own because a raw string takes
  // no escapes.
  const std::string html = R"(<link rel=stylesheet href=/latin1.css><img src=/broken.png><script>
      fetch('/stream', {method: 'POST', body: new Uint8Array([0, 255])}).then(r => r.text());
      const request = new XMLHttpRequest;
      request.open('GET', '/sync', false);
      request.send();
      new EventSource('/events').onmessage = () => window.open('/saved');
      </script>caf)"
                           "\xe9";
  // Each body is fetched in another way: stylesheet, image, streamed fetch, blocking request and a
  // pop-up that is saved as a download. The large ones may arrive in many chunks.
  const std::tuple<std::string, std::string, std::string> resources[] = {
      {"/latin1.css", "text/css; charset=iso-8859-1", "/* caf\xe9 */"},
      {"/broken.png", "image/png", std::string(2'000'000, '\x07')},
      {"/stream", "text/plain", std::string(300'000, '\xff')},
      {"/sync", "text/plain", "\xfe blocked"},
      {"/saved", "text/plain", "\xfd saved"},
  };
  // Sent compressed but compared with the plain html below: the tap must deliver the decoded
  // bytes.
  server_.route("/", "200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip", gzip(html));
  server_.route("/events", "200 OK\r\nContent-Type: text/event-stream", "data: 1\n\n");
  for (const auto& [path, type, body] : resources) {
    server_.route(path, "200 OK\r\nContent-Type: " + type, body);
  }

  // /events is only asked for as gated, but its message is what opens /saved, and /saved has ended
  // by then, so the body is there. The expected upload is given its length, since its first byte
  // is a NUL.
  run_task([&] -> Task<> {
    const auto recorder = std::make_shared<Recorder>();
    auto page = co_await open({.network = recorder}, {.download_dir = temp_.path()});
    page->send("Page.navigate", {{"url", server_.url("/")}});
    EXPECT_EQ((co_await recorder->ended("/")).body, html);
    for (const auto& [path, type, body] : resources) {
      // Compared inside EXPECT_TRUE, so that a mismatch prints the path and not megabytes of
      // bytes.
      EXPECT_TRUE((co_await recorder->ended(path)).body == body) << path;
    }
    EXPECT_EQ((co_await recorder->gated("/stream")).upload, std::string("\0\xff", 2));
    EXPECT_EQ((co_await recorder->gated("/events")).body, "data: 1\n\n");
  });
}

TEST_F(TrafficTest, RequestsEndWithTheirDocument) {
  server_.route("/events", "200 OK\r\nContent-Type: text/event-stream", "data: 1\n\n");
  // The script settles with the first message, so the stream is known to be open before the page
  // moves to another host. Its request must then end as aborted, not stay without an ending.
  run_task([&] -> Task<> {
    const auto recorder = std::make_shared<Recorder>();
    auto page = co_await open({.network = recorder});
    co_await load(*page, server_.url("/"));
    co_await evaluate(*page, "new Promise(done => new EventSource('/events').onmessage = done)");
    co_await load(*page, server_.url("/elsewhere", "localhost"));
    EXPECT_EQ((co_await recorder->ended("/events")).completion->error_code, kErrAborted);
  });
}

// A walk turns the network domain off and on between pages, so that Chromium forgets what has
// ended. The pages after that must still be recorded as documents, with their bodies.
TEST_F(TrafficTest, DocumentsAfterARenewedNetworkDomainAreStillDocuments) {
  server_.page("/second", "<p>second page</p>");
  run_task([&] -> Task<> {
    const auto recorder = std::make_shared<Recorder>();
    auto page = co_await open({.network = recorder});
    co_await load(*page, server_.url("/"));
    EXPECT_TRUE(co_await page->renew_network_domain(kPatience));
    co_await load(*page, server_.url("/second"));
    const auto second = co_await recorder->ended("/second");
    EXPECT_EQ(second.type, ResourceType::MainFrame);
    EXPECT_THAT(second.body, HasSubstr("second page"));
  });
}

TEST_F(TrafficTest, CredentialsGoToTheProxyOnceAndNeverToAServer) {
  // The fixture server acts as the proxy, and a proxy is asked for full URLs, hence the routes
  // with a host. The name site.test never has to resolve.
  server_.route("http://site.test/proxy", "407 No\r\nProxy-Authenticate: Basic realm=p", "no");
  server_.route("http://site.test/server", "401 No\r\nWWW-Authenticate: Basic realm=s", "no");
  start({.proxy_server = server_.url(""), .proxy_credentials = {{"user", "secret"}}});
  run_task([&] -> Task<> {
    for (std::string path : {"/proxy", "/server"}) {
      // A new recorder and page for each path, so that neither sees the other's requests.
      const auto recorder = std::make_shared<Recorder>();
      auto page = co_await open({.network = recorder});
      page->send("Page.navigate", {{"url", "http://site.test" + path}});
      co_await recorder->ended(path);
    }
  });
  EXPECT_THAT(server_.seen("http://site.test/proxy"),
              HasSubstr("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ="));
  // The line break before the name matters: without it, the text would also match inside
  // Proxy-Authorization.
  EXPECT_THAT(server_.seen("http://site.test/server"), Not(HasSubstr("\nAuthorization")));
}

TEST_F(TrafficTest, ARequestSentElsewhereKeepsItsOwnUrl) {
  // The title records the URL that the document believes it has, and the paragraph shows which
  // file was read, so one evaluation checks both.
  const std::string page_text = "<p>read</p><script>document.title = location.href</script>";
  ASSERT_TRUE(write_file(temp_.path() / "real.html", page_text));
  // The substitute is registered before the page opens. The page, its record and its location must
  // all keep /page.html, and the last check makes sure that no request was filed under the real
  // file's name.
  run_task([&] -> Task<> {
    const auto recorder = std::make_shared<Recorder>();
    recorder->sent_elsewhere["file:///page.html"] =
        "file://" + (temp_.path() / "real.html").native();
    auto page = co_await open({.network = recorder});
    co_await load(*page, "file:///page.html");
    EXPECT_EQ(
        co_await evaluate(*page, "document.title + ' ' + document.body.firstChild.textContent"),
        Json("file:///page.html read"));
    const auto seen = co_await recorder->ended("/page.html");
    EXPECT_EQ(seen.completion->response.value().status, 200);
    EXPECT_EQ(seen.body, page_text);
    EXPECT_FALSE(recorder->mentions("real"));
  });
}

}  // namespace
}  // namespace quovix::engine
