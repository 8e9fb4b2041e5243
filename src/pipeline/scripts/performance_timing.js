() => performance.getEntriesByType('resource').map((entry) => entry.toJSON())
