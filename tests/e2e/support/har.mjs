// Reads HAR as its published schema does.
import assert from 'node:assert/strict';
import Ajv from 'ajv';
import addFormats from 'ajv-formats';
import harSchemas from 'har-schema';

/** Checks `har` against the published HAR 1.2 schema. */
export function assertValidHar(har) {
  const ajv = new Ajv({ strict: false, allErrors: true, validateSchema: false });
  addFormats(ajv).addSchema(Object.values(harSchemas));
  ajv.validate('har.json', har);
  assert.deepEqual(ajv.errors ?? [], []);
}
