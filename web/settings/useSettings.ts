// Temporary stand-in until the settings module is merged.
export function useSettings() {}
