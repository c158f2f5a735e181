// The window family's queries of the window that hosts this page, and window creation. Positions
// and sizes are physical pixels.
import { invokeRaw } from "./bridge";

export type PhysicalPosition = { x: number; y: number };
export type PhysicalSize = { width: number; height: number };
export type Monitor = {
  name: string | null;
  position: PhysicalPosition;
  size: PhysicalSize;
  workArea: { position: PhysicalPosition; size: PhysicalSize };
  scaleFactor: number;
};

export interface WindowQueries {
  scaleFactor(): Promise<number>;
  innerPosition(): Promise<PhysicalPosition>;
  outerPosition(): Promise<PhysicalPosition>;
  innerSize(): Promise<PhysicalSize>;
  outerSize(): Promise<PhysicalSize>;
  title(): Promise<string>;
  theme(): Promise<"light" | "dark">;
  isFullscreen(): Promise<boolean>;
  isMinimized(): Promise<boolean>;
  isMaximized(): Promise<boolean>;
  isFocused(): Promise<boolean>;
  isDecorated(): Promise<boolean>;
  isResizable(): Promise<boolean>;
  isMaximizable(): Promise<boolean>;
  isMinimizable(): Promise<boolean>;
  isClosable(): Promise<boolean>;
  isVisible(): Promise<boolean>;
  isEnabled(): Promise<boolean>;
  isAlwaysOnTop(): Promise<boolean>;
  isAlwaysOnBottom(): Promise<boolean>;
  isSkipTaskbar(): Promise<boolean>;
  isVisibleOnAllWorkspaces(): Promise<boolean>;
  isModal(): Promise<boolean>;
  currentMonitor(): Promise<Monitor | null>;
  primaryMonitor(): Promise<Monitor | null>;
  availableMonitors(): Promise<Monitor[]>;
  monitorFromPoint(x: number, y: number): Promise<Monitor | null>;
  cursorPosition(): Promise<PhysicalPosition>;
  /** Moves the window; logical units. */
  setPosition(x: number, y: number): Promise<void>;
}

const query =
  <T>(name: string) =>
  () =>
    invokeRaw<T>(`window|${name}`);

const queries: WindowQueries = {
  scaleFactor: query("scale_factor"),
  innerPosition: query("inner_position"),
  outerPosition: query("outer_position"),
  innerSize: query("inner_size"),
  outerSize: query("outer_size"),
  title: query("title"),
  theme: query("theme"),
  isFullscreen: query("is_fullscreen"),
  isMinimized: query("is_minimized"),
  isMaximized: query("is_maximized"),
  isFocused: query("is_focused"),
  isDecorated: query("is_decorated"),
  isResizable: query("is_resizable"),
  isMaximizable: query("is_maximizable"),
  isMinimizable: query("is_minimizable"),
  isClosable: query("is_closable"),
  isVisible: query("is_visible"),
  isEnabled: query("is_enabled"),
  isAlwaysOnTop: query("is_always_on_top"),
  isAlwaysOnBottom: query("is_always_on_bottom"),
  isSkipTaskbar: query("is_skip_taskbar"),
  isVisibleOnAllWorkspaces: query("is_visible_on_all_workspaces"),
  isModal: query("is_modal"),
  currentMonitor: query("current_monitor"),
  primaryMonitor: query("primary_monitor"),
  availableMonitors: query("available_monitors"),
  monitorFromPoint: (x, y) => invokeRaw("window|monitor_from_point", { x, y }),
  cursorPosition: query("cursor_position"),
  setPosition: (x, y) => invokeRaw("window|set_position", { x, y }),
};

export function getWindowQueries(): WindowQueries {
  return queries;
}

export interface WindowOptions {
  label: string;
  /** A page of the application, e.g. "index.html#/float-notify". */
  url?: string;
  title?: string;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  x?: number;
  y?: number;
  center?: boolean;
  resizable?: boolean;
  decorations?: boolean;
  transparent?: boolean;
  alwaysOnTop?: boolean;
  visible?: boolean;
  focus?: boolean;
  skipTaskbar?: boolean;
}

/** Opens a new window showing a page of the application. */
export function createWindow(options: WindowOptions): Promise<void> {
  return invokeRaw("window|create", { ...options });
}
