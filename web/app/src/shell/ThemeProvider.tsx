import { createContext, useContext, useEffect, type ReactNode } from "react";

export interface ThemeContextValue {
  theme: "light";
  resolvedTheme: "light";
  setTheme: (theme: string) => void;
}

// Light is the only look; asking for another theme changes nothing.
const lightTheme: ThemeContextValue = { theme: "light", resolvedTheme: "light", setTheme: () => undefined };

const ThemeContext = createContext<ThemeContextValue | null>(null);

export function ThemeProvider({ children }: { children: ReactNode }) {
  useEffect(() => {
    document.documentElement.classList.remove("dark");
    document.documentElement.classList.add("light");
  }, []);
  return <ThemeContext.Provider value={lightTheme}>{children}</ThemeContext.Provider>;
}

export function useThemeContext(): ThemeContextValue {
  const value = useContext(ThemeContext);
  if (!value) throw new Error("useThemeContext must be used within a ThemeProvider");
  return value;
}
