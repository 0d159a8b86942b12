import { describe, expect, it } from "vitest";
import { cva } from "class-variance-authority";

const look = cva("base", {
  variants: {
    tone: { plain: "tone-plain", loud: "tone-loud" },
    flag: { true: "flag-on", false: "flag-off" },
    level: { 0: "level-0", 1: "level-1" },
  },
  defaultVariants: { tone: "plain", flag: false, level: 1 },
  compoundVariants: [
    { tone: "loud", flag: true, class: "loud-and-on" },
    { tone: ["plain", "loud"], level: 0, className: "any-tone-level-0" },
  ],
});

describe("cva", () => {
  it.each([
    ["no properties: the defaults", {}, "base tone-plain flag-off level-1"],
    ["true and false name their table entries", { flag: true }, "base tone-plain flag-on level-1"],
    ["zero is the entry 0", { level: 0 }, "base tone-plain flag-off level-0 any-tone-level-0"],
    ["an empty value takes the default", { tone: "" as never }, "base tone-plain flag-off level-1"],
    ["null adds nothing for that variant", { tone: null, flag: null }, "base level-1"],
    ["a value the table lacks adds nothing", { tone: "quiet" as never }, "base flag-off level-1"],
    ["compound rules follow the variants", { tone: "loud", flag: true }, "base tone-loud flag-on level-1 loud-and-on"],
    [
      "class and className come last",
      { tone: "loud", className: "extra-b", class: "extra-a" },
      "base tone-loud flag-off level-1 extra-a extra-b",
    ],
  ])("%s", (_, properties, expected) => {
    expect(look(properties as Parameters<typeof look>[0])).toBe(expected);
  });
});
