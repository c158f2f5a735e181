import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { CodeBlock } from "./CodeBlock";
import { loadMermaid } from "./loadMermaid";

export interface MermaidBlockProps {
  chart: string;
}

function renderId(): string {
  return "mermaid-" + Math.random().toString(36).slice(2);
}

export function MermaidBlock({ chart }: MermaidBlockProps) {
  const [failed, setFailed] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  // The newest diagram; kept outside state so a box that mounts again after a failure can show it.
  const svg = useRef("");

  useEffect(() => {
    let current = true;
    const id = renderId();
    (async () => {
      const mermaid = await loadMermaid();
      // A diagram's own init directive stays in the library's state after its render; left there,
      // one with a value the library cannot use makes initialising fail for every later diagram.
      mermaid.mermaidAPI.reset();
      mermaid.initialize({
        startOnLoad: false,
        securityLevel: "strict",
        theme: "neutral",
        // Without this the library leaves its own error drawing in the page body on a bad source.
        suppressErrorRendering: true,
      });
      return mermaid.render(id, chart);
    })().then(
      (result) => {
        if (!current) return;
        svg.current = result.svg;
        if (box.current) box.current.innerHTML = result.svg;
        setFailed(false);
      },
      () => {
        if (current) setFailed(true);
      },
    );
    return () => {
      current = false;
    };
  }, [chart]);

  useLayoutEffect(() => {
    if (!failed && box.current) box.current.innerHTML = svg.current;
  }, [failed]);

  if (failed) return <CodeBlock language="mermaid">{chart}</CodeBlock>;
  return <div className="md-mermaid" ref={box} />;
}
