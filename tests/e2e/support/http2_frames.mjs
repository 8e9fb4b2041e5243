// HTTP/2 frames written by hand, for clients that behave as no library would let them.

/** What a client sends before its first frame. */
export const preface = Buffer.from('PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n');

/** An HTTP/2 frame. */
export const frame = (type, flags, stream, payload = Buffer.alloc(0)) => {
  const head = Buffer.alloc(9);
  head.writeUIntBE(payload.length, 0, 3);
  head.writeUInt8(type, 3);
  head.writeUInt8(flags, 4);
  head.writeUInt32BE(stream, 5);
  return Buffer.concat([head, payload]);
};

/** A string of an HPACK block, its length as a prefixed integer. */
export const hpackText = (value) => {
  const length = [127];
  for (let rest = value.length - 127; ; rest >>= 7) {
    if (rest < 128) {
      length.push(rest);
      break;
    }
    length.push((rest & 127) | 128);
  }
  return Buffer.concat([Buffer.from(value.length < 127 ? [value.length] : length), Buffer.from(value)]);
};

/** A HEADERS block for GET of `path` on localhost, with fields from the static table and literal values. */
export const getFields = (path) =>
  Buffer.concat([Buffer.from([0x82, 0x86, 0x44]), hpackText(path), Buffer.from([0x41]), hpackText('localhost')]);
