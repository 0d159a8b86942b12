// The terms-of-use acceptance in the page's local storage: "true" once accepted.
export const AGREEMENT_KEY = "agreement_accepted";

export function acceptanceStored(): boolean {
  try {
    return localStorage.getItem(AGREEMENT_KEY) === "true";
  } catch {
    return false;
  }
}

export function storeAcceptance(): void {
  try {
    localStorage.setItem(AGREEMENT_KEY, "true");
  } catch (error) {
    console.warn("Cannot store the terms acceptance:", error);
  }
}
