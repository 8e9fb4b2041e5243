// Reads web archives with an independent parser.
import { createHash } from 'node:crypto';
import { WARCParser } from 'warcio';

export const sha256 = (bytes) => `sha256:${createHash('sha256').update(bytes).digest('hex')}`;

/** Each record as `{type, url, field(name), status, headers, payload}`. */
export async function readWarc(bytes) {
  const records = [];
  for await (const record of new WARCParser([bytes])) {
    records.push({
      type: record.warcType,
      url: record.warcTargetURI,
      field: (name) => record.warcHeader(name),
      status: record.httpHeaders?.statusCode,
      headers: record.httpHeaders?.headers,
      payload: Buffer.from(await record.readFully()),
    });
  }
  return records;
}

/** Each line of a CDXJ index as its JSON object, with its `key`. */
export function readCdxj(text) {
  return text.trimEnd().split('\n').map((line) => {
    const [, key, json] = line.match(/^(\S+) \d{14} (\{.*)$/);
    return { key, ...JSON.parse(json) };
  });
}
