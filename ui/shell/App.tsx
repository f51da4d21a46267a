export function App() {
  return <div className="mb-auth"><div className="mb-loading">Loading…</div></div>;
}
