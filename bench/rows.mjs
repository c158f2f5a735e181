// One row of the benchmark table, printed as a tagged JSON line that bench/run.mjs collects:
// {key, measured, floor, ratio (number or null), goal, within (boolean or null)}.
export function reportRow(row) {
  console.log(`ROW ${JSON.stringify(row)}`);
}
