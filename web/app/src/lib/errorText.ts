// A rejection as the page shows it: the back end's error text unchanged, an error
// the page raised itself as "Error: message".
export function errorText(error: unknown): string {
  return String(error);
}

// The message alone, for texts that put their own words in front of it.
export function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
