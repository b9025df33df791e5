/** The page's query, read once and dropped from history so codes and tokens do not linger in it. */
export function takeQuery(): URLSearchParams {
  const query = new URLSearchParams(location.search);
  if (location.search) history.replaceState(history.state, "", location.pathname + location.hash);
  return query;
}
