import { hostBridge, type EventMessage, type UnlistenFn } from "./host";

export type { EventMessage, UnlistenFn };

// Calls a back-end command with one argument object; rejects with the back end's error text.
export async function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await hostBridge().invoke(name, args)) as T;
}

// Subscribes to an event sent to any target; answers the function that ends the subscription.
export async function listen<T = unknown>(
  event: string,
  handler: (message: EventMessage<T>) => void,
): Promise<UnlistenFn> {
  return hostBridge().listen<T>(event, handler, { target: { kind: "Any" } });
}
