import { describe, expect, it } from "vitest";
import { cn } from "../../app/src/lib/cn";

describe("cn", () => {
  it.each([
    [["px-2 py-1", "p-4"], "p-4"],
    [["text-sm", "text-[13px]"], "text-[13px]"],
    [["hover:bg-zinc-100", "bg-white"], "hover:bg-zinc-100 bg-white"],
    [["rounded-lg", "rounded-xl"], "rounded-xl"],
    [["min-h-[100px]", "min-h-[160px]"], "min-h-[160px]"],
    [["text-zinc-900 text-sm", "text-[#1976D2]"], "text-sm text-[#1976D2]"],
    [["glass-panel group shadow-sm", "shadow-lg"], "glass-panel group shadow-lg"],
    [["focus:ring-2 hover:ring-2", "focus:ring-4"], "hover:ring-2 focus:ring-4"],
    [["h-4 w-4", "size-3.5"], "size-3.5"],
    [["text-sm leading-6", "text-lg"], "text-lg"],
  ])("joins %j into %j", (inputs, expected) => {
    expect(cn(...inputs)).toBe(expected);
  });

  it("flattens lists and objects and drops falsy inputs", () => {
    expect(cn("a", ["b", ["c", { d: true, e: false, f: 1 }]], false, null, undefined, 0, "", 7)).toBe("a b c d f 7");
  });
});
