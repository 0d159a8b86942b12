import { createContext, useContext } from "react";

// The main panel's scrolling box, in which every view is shown; windowed lists
// follow its scroll position. Null until the layout has mounted.
export const ScrollBoxContext = createContext<HTMLElement | null>(null);

export function useScrollBox(): HTMLElement | null {
  return useContext(ScrollBoxContext);
}
