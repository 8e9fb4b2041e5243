#pragma once

#include "page/quovix_app.h"

/// When memory goes back to the system. The allocator keeps what a large page freed, for the next,
/// and a renderer keeps the heap of its largest page and the garbage of every page for as long as
/// it lives; either would hold the peak of the busiest minute for good. So memory goes back as soon
/// as nothing needs it: after each page of a walk, once the page has given way to a blank document;
/// after a server has been at rest for a second; and once the trees of a page's content have gone,
/// before what was made of them is unpacked. Nothing else gives memory back.
namespace quovix {

/// The requests of the walk's pages so far go to disk, and out of the network service's records,
/// and the allocator and the renderer give back what they hold free. For a page that `go_blank`
/// has left blank. Fails when the network domain could not be turned off and on again: the page's
/// next documents would have no network record, and pass for downloads.
PageTask<> release_walked_page_memory(QuovixApp& app, UrlMonitor& monitor, Duration timeout);

/// Gives back what the allocator holds free once the trees that a page's content is made of have
/// been let go. They are freed from the middle of the heap, where the allocator would keep them,
/// and the navigator's list then takes as much again. Blocks; for the pool.
void release_freed_trees();

/// Gives back the allocator's free memory once a server has had no request for a second. Cancelled
/// by the next request.
Task<> release_memory_at_rest();

}  // namespace quovix
