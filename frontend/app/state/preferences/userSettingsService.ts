// The cloud calls of the synced preferences; each answers the envelope.
import { cloudApi, CLOUD_ENDPOINTS, requestData } from "../../shared/cloud/client.ts";

export interface SettingsEnvelope {
  version: number;
  preferences: unknown;
}

export const USER_SETTINGS_TEXTS = {
  load: "Couldn't load your preferences.",
  save: "Couldn't save your preferences.",
  reset: "Couldn't reset your preferences.",
} as const;

const PATH = CLOUD_ENDPOINTS.SETTINGS;

export const userSettingsService = {
  get: () => requestData<SettingsEnvelope>(cloudApi.get(PATH), USER_SETTINGS_TEXTS.load),
  patch: (changes: Record<string, unknown>, fallback: string = USER_SETTINGS_TEXTS.save) =>
    requestData<SettingsEnvelope>(cloudApi.patch(PATH, { changes }), fallback),
  reset: (keys?: string[]) => requestData<SettingsEnvelope>(cloudApi.post(`${PATH}/reset`, keys ? { keys } : {}), USER_SETTINGS_TEXTS.reset),
};
