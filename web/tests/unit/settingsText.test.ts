import { describe, expect, it } from "vitest";
import { formatBytes } from "../../app/src/views/settings/formatBytes";
import { readWholeNumber } from "../../app/src/views/settings/readWholeNumber";

describe("number fields", () => {
  it.each([
    ["8", 4, 8],
    ["2.5", 4, 2],
    ["2e3", 1000, 2],
    ["007", 3, 7],
    ["50", 4, 50],
    ["-3", 3, -3],
    ["-0", 3, 3],
    ["0", 4, 4],
    ["0.9", 1000, 1000],
    ["", 1000, 1000],
    ["-", 3, 3],
    ["abc", 4, 4],
    [" 12", 4, 4],
    ["99999999999", 3, 99999999999],
  ])("%j with fallback %i reads %i", (text, fallback, expected) => {
    expect(readWholeNumber(text, fallback)).toBe(expected);
  });
});

describe("byte counts", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [102400, "100.0 KB"],
    [1048575, "1024.0 KB"],
    [1048576, "1.0 MB"],
    [943718400, "900.0 MB"],
    [5 * 1024 ** 3, "5120.0 MB"],
  ])("%i bytes show as %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});
