// A number field's text as a whole number: an optional minus sign and the digits
// before the first other character ("2.5" and "2e3" read 2). Zero, or text that
// does not start so (an emptied field), gives the field's fallback. Values beyond
// the stepper's bounds are kept: the back end judges them when they are saved.
export function readWholeNumber(text: string, fallback: number): number {
  const leading = /^-?\d+/.exec(text);
  const value = leading ? Number.parseInt(leading[0], 10) : 0;
  return value === 0 ? fallback : value;
}
