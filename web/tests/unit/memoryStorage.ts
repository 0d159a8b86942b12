import { vi } from "vitest";

// A stand-in for the page's local storage that records what is written.
export class MemoryStorage {
  readonly items = new Map<string, string>();
  readonly writes: [string, string][] = [];
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.writes.push([key, value]);
    this.items.set(key, value);
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
}

export function stubStorage(initial: Record<string, string> = {}): MemoryStorage {
  const storage = new MemoryStorage();
  for (const [key, value] of Object.entries(initial)) storage.items.set(key, value);
  vi.stubGlobal("localStorage", storage);
  return storage;
}

// Storage that cannot be reached: reading `localStorage` throws, as in a page whose storage is disabled.
export function stubUnreachableStorage(): void {
  vi.stubGlobal("window", globalThis);
  Object.defineProperty(globalThis, "localStorage", {
    configurable: true,
    get() {
      throw new DOMException("storage is disabled", "SecurityError");
    },
  });
}

export function removeStorageStub(): void {
  Reflect.deleteProperty(globalThis, "localStorage");
}
