import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { invoke } from "../platform";
import { insertText, isEditableField, type EditableField } from "./editableField";
import "./EditContextMenu.css";

// The menu's size, for keeping it inside the viewport.
const MENU_WIDTH = 132;
const MENU_HEIGHT = 152;

type Menu = {
  x: number;
  y: number;
  target: EditableField;
  hasSelection: boolean;
  hasContent: boolean;
};

type Item = "cut" | "copy" | "paste" | "selectAll";

async function readClipboardText(): Promise<string> {
  try {
    return (await invoke("read_clipboard_text")) ?? "";
  } catch {
    return "";
  }
}

/** The page's own right-click menu for text fields: cut, copy, paste, select all. */
export function EditContextMenu() {
  const [menu, setMenu] = useState<Menu | null>(null);
  const menuRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const onContextMenu = (event: MouseEvent) => {
      const target = event.target;
      if (!isEditableField(target)) return;
      event.preventDefault();
      setMenu({
        x: Math.min(event.clientX, window.innerWidth - MENU_WIDTH),
        y: Math.min(event.clientY, window.innerHeight - MENU_HEIGHT),
        target,
        hasSelection: target.selectionStart !== target.selectionEnd,
        hasContent: target.value !== "",
      });
    };
    document.addEventListener("contextmenu", onContextMenu);
    return () => document.removeEventListener("contextmenu", onContextMenu);
  }, []);

  const isOpen = menu !== null;
  useEffect(() => {
    if (!isOpen) return;
    const close = () => setMenu(null);
    // Capturing, so presses that the page stops on their way still close the menu.
    const onMouseDown = (event: MouseEvent) => {
      if (!menuRef.current?.contains(event.target as Node)) close();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") close();
    };
    document.addEventListener("mousedown", onMouseDown, true);
    document.addEventListener("scroll", close, true);
    document.addEventListener("keydown", onKeyDown);
    window.addEventListener("blur", close);
    return () => {
      document.removeEventListener("mousedown", onMouseDown, true);
      document.removeEventListener("scroll", close, true);
      document.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("blur", close);
    };
  }, [isOpen]);

  if (!menu) return null;

  const run = async (item: Item) => {
    const { target } = menu;
    target.focus();
    if (item === "cut") document.execCommand("cut");
    else if (item === "copy") document.execCommand("copy");
    else if (item === "selectAll") target.select();
    else {
      const text = await readClipboardText();
      if (text !== "") insertText(target, text);
    }
    setMenu(null);
  };

  return createPortal(
    <div
      ref={menuRef}
      className="edit-ctx"
      role="menu"
      style={{ left: menu.x, top: menu.y }}
      onMouseDown={(event) => event.stopPropagation()}
      onContextMenu={(event) => event.preventDefault()}
    >
      <button type="button" role="menuitem" className="edit-ctx__item" disabled={!menu.hasSelection} onClick={() => run("cut")}>
        剪切
      </button>
      <button type="button" role="menuitem" className="edit-ctx__item" disabled={!menu.hasSelection} onClick={() => run("copy")}>
        复制
      </button>
      <button type="button" role="menuitem" className="edit-ctx__item" onClick={() => run("paste")}>
        粘贴
      </button>
      <div className="edit-ctx__sep" role="separator" />
      <button type="button" role="menuitem" className="edit-ctx__item" disabled={!menu.hasContent} onClick={() => run("selectAll")}>
        全选
      </button>
    </div>,
    document.body,
  );
}
