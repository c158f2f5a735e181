import "./float-notify.css";

// Placeholder until the float-notify page is built; keeps its own chunk and style sheet.
export function FloatNotify() {
  return <div className="float-notify" />;
}
