// A scripted stand-in for the host's command endpoint. It answers like the host
// (200 with the JSON result, 400 with the JSON error text), records every call in
// order, and keeps the page's event subscriptions as the host does.

export type Behaviour =
  | { value: unknown }
  | { error: string }
  | { hold: true }
  // Holds the calls whose arguments it accepts; answers the others as by default.
  | { holdWhen: (args: Record<string, unknown>) => boolean }
  // Answers with what the function makes of the call's arguments.
  | { reply: (args: Record<string, unknown>) => unknown };

export interface Call {
  command: string;
  args: Record<string, unknown>;
}

export interface Subscription {
  event: string;
  target: { kind: string; label?: string };
  handler: number;
  eventId: number;
}

export interface HeldCall extends Call {
  // Answers with the given value, or as the endpoint would by default.
  release(value?: unknown): void;
  fail(error: string): void;
}

type Answer = { ok: boolean; body: unknown };

export class ScriptedBackEnd {
  readonly calls: Call[] = [];
  readonly held: HeldCall[] = [];
  readonly subscriptions = new Map<number, Subscription>();
  private readonly scripts = new Map<string, Behaviour[]>();
  private readonly standing = new Map<string, Behaviour>();
  private nextEventId = 1;
  private waiters: (() => void)[] = [];

  // Every later call of `command` gets this behaviour.
  answer(command: string, behaviour: Behaviour): this {
    this.standing.set(command, behaviour);
    return this;
  }

  // Only the next call of `command` gets this behaviour.
  answerOnce(command: string, behaviour: Behaviour): this {
    const queue = this.scripts.get(command) ?? [];
    queue.push(behaviour);
    this.scripts.set(command, queue);
    return this;
  }

  callsOf(command: string): Record<string, unknown>[] {
    return this.calls.filter((c) => c.command === command).map((c) => c.args);
  }

  commands(): string[] {
    return this.calls.map((c) => c.command);
  }

  // Resolves once `predicate` holds; checked after every call.
  async until(predicate: () => boolean, timeoutMs = 15_000): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    while (!predicate()) {
      if (Date.now() > deadline) throw new Error(`timed out; calls so far: ${this.commands().join(", ")}`);
      await new Promise<void>((resolve) => {
        this.waiters.push(resolve);
        setTimeout(resolve, 50);
      });
    }
  }

  // The delivery targets of an event sent to every window, or to one window.
  targets(event: string, window?: string): [number, number][] {
    return [...this.subscriptions.values()]
      .filter((s) => s.event === event && (s.target.kind === "Any" || (window && s.target.label === window)))
      .map((s) => [s.handler, s.eventId]);
  }

  async handle(command: string, args: Record<string, unknown>): Promise<Answer> {
    this.calls.push({ command, args });
    const waiters = this.waiters;
    this.waiters = [];
    waiters.forEach((wake) => wake());

    const queue = this.scripts.get(command);
    const behaviour = queue?.length ? queue.shift()! : this.standing.get(command);
    if (behaviour && "value" in behaviour) return { ok: true, body: behaviour.value };
    if (behaviour && "reply" in behaviour) return { ok: true, body: behaviour.reply(args) };
    if (behaviour && "error" in behaviour) return { ok: false, body: behaviour.error };
    const holds = behaviour && ("hold" in behaviour || ("holdWhen" in behaviour && behaviour.holdWhen(args)));
    if (holds) {
      return new Promise<Answer>((resolve) => {
        this.held.push({
          command,
          args,
          release: (value?: unknown) =>
            resolve(value === undefined ? this.byDefault(command, args) : { ok: true, body: value }),
          fail: (error: string) => resolve({ ok: false, body: error }),
        });
      });
    }
    return this.byDefault(command, args);
  }

  private byDefault(command: string, args: Record<string, unknown>): Answer {
    if (command === "plugin:event|listen") {
      const eventId = this.nextEventId++;
      this.subscriptions.set(eventId, {
        event: String(args.event),
        target: args.target as Subscription["target"],
        handler: Number(args.handler),
        eventId,
      });
      return { ok: true, body: eventId };
    }
    if (command === "plugin:event|unlisten") {
      this.subscriptions.delete(Number(args.eventId));
    }
    return { ok: true, body: null };
  }
}
