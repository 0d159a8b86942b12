export interface EntryId {
  id: string;
  // The counter's value in the id; distinct for the module's lifetime.
  serial: number;
}

// Ids "<prefix><ms>-<n>": the counter is raised before each use and never reset,
// so ids made in the same millisecond stay distinct.
export function entryIdMaker(prefix: string): () => EntryId {
  let counter = 0;
  return () => {
    counter += 1;
    return { id: `${prefix}${Date.now()}-${counter}`, serial: counter };
  };
}
