import { DEFAULT_COUNTRY } from '../cloud/countries';

/**
 * A student's country as a two-letter chip on desks and boards. A student who
 * never chose a country keeps the stored "XX", which says nothing to others,
 * so no chip is drawn for it (or for a missing code).
 */
export function CountryBadge({ code }: { code: string | undefined }) {
  if (!code || code === DEFAULT_COUNTRY) return null;
  return <span className="mb-cc">{code}</span>;
}
