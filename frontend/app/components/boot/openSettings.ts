// Opens Settings on a section. The workspace's UI store holds which section
// is open; until the Settings view mounts, the request waits here.
let requested: string | null = null;

export function openSettings(section: string): void {
  requested = section;
}

export function takeSettingsRequest(): string | null {
  const section = requested;
  requested = null;
  return section;
}
