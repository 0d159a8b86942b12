import { hostBridge, type EventMessage, type UnlistenFn } from "./host";
import type { ArgsParam, CommandName, EventName, Events, ResultOf } from "./wire";

export type { EventMessage, UnlistenFn };

// Calls a back-end command with its argument object; rejects with the back end's error text.
export async function invoke<C extends CommandName>(name: C, ...[args]: ArgsParam<C>): Promise<ResultOf<C>> {
  return (await hostBridge().invoke(name, args ?? {})) as ResultOf<C>;
}

// Subscribes to an event sent to any target; answers the function that ends the subscription.
export async function listen<E extends EventName>(
  event: E,
  handler: (message: EventMessage<Events[E]>) => void,
): Promise<UnlistenFn> {
  return hostBridge().listen<Events[E]>(event, handler, { target: { kind: "Any" } });
}
