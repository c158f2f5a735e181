// One row of the benchmark table, printed as a tagged JSON line that bench/run.mjs collects:
// {key, measured (text), value (number), unit, floor (text), floorValue (number), ratio (number or
// null), goal, within (boolean or null), why (text: why a ratio under 1 is no gain)}. run.mjs runs
// each benchmark three times and shows every row's spread.
export function reportRow(row) {
  console.log(`ROW ${JSON.stringify(row)}`);
}

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
