// Builds a class string from a base, per-variant tables, compound rules and the
// caller's `class` and `className` (last).
export { cva as classVariants, type VariantProps } from "class-variance-authority";
