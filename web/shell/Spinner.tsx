import "./Spinner.css";

/** A small turning ring in the text colour, for work in progress; hidden from assistive technology. */
export function Spinner({ size = 14 }: { size?: number }) {
  return <span className="spinner" aria-hidden="true" style={{ width: size, height: size }} />;
}
