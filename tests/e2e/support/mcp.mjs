// The official MCP client.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { makeDirectory, program } from './quovix.mjs';

export const stdioTransport = (args = []) =>
  new StdioClientTransport({
    command: program,
    args: ['--mcp-local-server', ...args],
    env: { TMPDIR: makeDirectory() },
    stderr: 'ignore',
  });

/** A client that is connected until the test `t` ends. */
export async function connectClient(t, transport) {
  const client = new Client({ name: 'test', version: '1' });
  t.after(() => client.close());
  await client.connect(transport);
  return client;
}
