import { Component, type ErrorInfo, type ReactNode } from "react";
import { Button } from "../components/ui/button";
import { RefreshCw, TriangleAlert } from "../components/icons";

interface Props {
  children: ReactNode;
  // Called before the content is rendered anew, so a failed view module can be fetched again.
  onRetry?: () => void;
}

interface State {
  hasError: boolean;
  error: unknown;
}

export class ErrorBoundary extends Component<Props, State> {
  state: State = { hasError: false, error: undefined };

  static getDerivedStateFromError(error: unknown): State {
    return { hasError: true, error };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("ErrorBoundary caught an error:", error, info.componentStack);
  }

  private retry = () => {
    this.props.onRetry?.();
    this.setState({ hasError: false, error: undefined });
  };

  render() {
    if (!this.state.hasError) return this.props.children;
    const { error } = this.state;
    const message = error instanceof Error ? error.message : error !== undefined && error !== null ? String(error) : null;
    return (
      <div className="flex min-h-[400px] flex-col items-center justify-center p-8 text-center">
        <div className="mb-4 flex h-16 w-16 items-center justify-center rounded-full bg-danger-100">
          <TriangleAlert className="h-8 w-8 text-danger-500" />
        </div>
        <h2 className="mb-2 text-xl font-semibold text-ink-900">出错了</h2>
        <p className="mb-4 max-w-md text-center text-ink-500">应用遇到了一个错误，请尝试刷新页面或重试操作。</p>
        {message !== null && (
          <div className="mb-4 max-w-lg rounded-lg bg-ink-100 p-4">
            <p className="break-all font-mono text-sm text-danger-600">{message}</p>
          </div>
        )}
        <Button onClick={this.retry} className="rounded-xl">
          <RefreshCw className="h-4 w-4" />
          重试
        </Button>
      </div>
    );
  }
}
