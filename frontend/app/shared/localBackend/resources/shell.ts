// Shell sessions of a tab, their runs, counts and exports.
import { BACKEND_ENDPOINTS, query, segments } from "../endpoints.ts";
import type { ExportPlanReply, ExportStartReply, ShellConnectReply, ShellDisconnectReply, ShellRunReply, ShellStatusReply } from "../replies.ts";
import { type JsonBody, tabTrace, type TransportClass } from "../transport.ts";

export function withShell<Base extends TransportClass>(base: Base) {
  return class extends base {
    executeShell(connectionId: string, request: Record<string, unknown>, signal?: AbortSignal): Promise<ShellRunReply> {
      return this.json(
        "POST",
        `${BACKEND_ENDPOINTS.SHELL}${segments(connectionId, "execute-shell")}`,
        request,
        "Failed to execute shell query",
        signal,
        tabTrace(request.tab_id),
      );
    }

    async getShellCount(connectionId: string, paginationKey: string, tabId?: string): Promise<number> {
      const reply = await this.get<{ count?: number } | null>(
        `${BACKEND_ENDPOINTS.SHELL}${segments(connectionId, "shell-count")}${query({ pagination_key: paginationKey, tab_id: tabId })}`,
        "Failed to get shell document count",
      );
      return reply?.count as number;
    }

    protected shellSession<T>(
      method: string,
      connectionId: string,
      tabId: string,
      status: boolean,
      fallback: string,
      keepalive = false,
    ): Promise<T> {
      const path = status ? segments(connectionId, "connect", "status") : segments(connectionId, "connect");
      const url = `${BACKEND_ENDPOINTS.SHELL}${path}${query({ tab_id: tabId })}`;
      if (keepalive) return this.makeRequest<T>(url, { method, keepalive }, fallback);
      return this.json(method, url, undefined, fallback);
    }

    establishShellConnection(connectionId: string, tabId: string): Promise<ShellConnectReply> {
      return this.shellSession("POST", connectionId, tabId, false, "Failed to establish shell connection");
    }

    getShellConnectionStatus(connectionId: string, tabId: string): Promise<ShellStatusReply> {
      return this.shellSession("GET", connectionId, tabId, true, "Failed to get shell connection status");
    }

    /** With `keepalive` the request survives the page's unload. */
    disconnectShellConnection(connectionId: string, tabId: string, keepalive = false): Promise<ShellDisconnectReply> {
      return this.shellSession("DELETE", connectionId, tabId, false, "Failed to disconnect shell connection", keepalive);
    }

    disconnectAllShellConnections(): Promise<ShellDisconnectReply> {
      return this.json("DELETE", `${BACKEND_ENDPOINTS.SHELL}/connections/all`, undefined, "Failed to disconnect all shell connections");
    }

    generateShellExportPlan(paginationKey: string, tabId?: string, connectionId?: string): Promise<ExportPlanReply> {
      return this.json(
        "POST",
        `${BACKEND_ENDPOINTS.SHELL_EXPORT}/generate-export-plan` +
          query({ pagination_key: paginationKey, tab_id: tabId, connection_id: connectionId }),
        undefined,
        "Failed to generate shell export plan",
      );
    }

    startShellExport(exportRequest: JsonBody): Promise<ExportStartReply> {
      return this.json("POST", `${BACKEND_ENDPOINTS.SHELL_EXPORT}/export`, exportRequest, "Failed to start shell export");
    }
  };
}
