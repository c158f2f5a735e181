import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { invoke } from "../platform";
import { insertText, isEditableField, type EditableField } from "./editableField";
import "./EditContextMenu.css";

// The menus' sizes, for keeping them inside the viewport: the text field's four items, and the
// single "复制" offered on selected page text.
const MENU_WIDTH = 132;
const MENU_HEIGHT = 152;
const COPY_MENU_HEIGHT = 38;

type Menu = { x: number; y: number } & (
  | { kind: "field"; target: EditableField; hasSelection: boolean; hasContent: boolean }
  | { kind: "selection"; range: Range }
);

type Item = "cut" | "copy" | "paste" | "selectAll";

async function readClipboardText(): Promise<string> {
  try {
    return (await invoke("read_clipboard_text")) ?? "";
  } catch {
    return "";
  }
}

/** The page's selected text under a right press at `target`, if there is any. */
function selectedRangeAt(target: EventTarget | null): Range | null {
  const selection = document.getSelection();
  if (!selection || selection.isCollapsed || selection.rangeCount === 0 || !(target instanceof Node)) return null;
  const range = selection.getRangeAt(0);
  return range.toString().trim() !== "" && range.intersectsNode(target) ? range.cloneRange() : null;
}

/**
 * The page's own right-click menu: cut, copy, paste and select all on text fields, and copy on the
 * page's selected text (the web view's own menu is never shown).
 */
export function EditContextMenu() {
  const [menu, setMenu] = useState<Menu | null>(null);
  const menuRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const onContextMenu = (event: MouseEvent) => {
      const target = event.target;
      const x = Math.min(event.clientX, window.innerWidth - MENU_WIDTH);
      if (isEditableField(target)) {
        event.preventDefault();
        setMenu({
          kind: "field",
          x,
          y: Math.min(event.clientY, window.innerHeight - MENU_HEIGHT),
          target,
          hasSelection: target.selectionStart !== target.selectionEnd,
          hasContent: target.value !== "",
        });
        return;
      }
      const range = selectedRangeAt(target);
      if (!range) return;
      event.preventDefault();
      setMenu({ kind: "selection", x, y: Math.min(event.clientY, window.innerHeight - COPY_MENU_HEIGHT), range });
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

  const copySelection = (range: Range) => {
    const selection = document.getSelection();
    selection?.removeAllRanges();
    selection?.addRange(range);
    document.execCommand("copy");
    setMenu(null);
  };

  const run = async (item: Item) => {
    if (menu.kind !== "field") return;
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
      // A press on an item neither closes the menu nor moves the focus or the page's selection.
      onMouseDown={(event) => {
        event.stopPropagation();
        event.preventDefault();
      }}
      onContextMenu={(event) => event.preventDefault()}
    >
      {menu.kind === "selection" ? (
        <button type="button" role="menuitem" className="edit-ctx__item" onClick={() => copySelection(menu.range)}>
          复制
        </button>
      ) : (
        <>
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
        </>
      )}
    </div>,
    document.body,
  );
}
