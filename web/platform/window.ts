import { invokeRaw } from "./bridge";

/** Operations on the window that hosts this page. */
export interface CurrentWindow {
  hide(): Promise<void>;
  show(): Promise<void>;
  close(): Promise<void>;
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  startDragging(): Promise<void>;
}

const op = (name: string) => () => invokeRaw<void>(`window|${name}`);

const current: CurrentWindow = {
  hide: op("hide"),
  show: op("show"),
  close: op("close"),
  minimize: op("minimize"),
  toggleMaximize: op("toggle_maximize"),
  startDragging: op("start_dragging"),
};

export function getCurrentWindow(): CurrentWindow {
  return current;
}
