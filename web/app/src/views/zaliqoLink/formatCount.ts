// Counts from ten thousand on in 万 with one decimal place (15000 is 1.5万).
export function formatCount(count: number): string {
  return count >= 10000 ? `${(count / 10000).toFixed(1)}万` : String(count);
}
