import { useAuthStore } from "../../../../state/authStore.ts";
import { accountProfileService } from "../../account/api/accountServices.ts";
import { supportEmail } from "../../../../shared/site/siteSettings.ts";
import { Input } from "../../../../shared/ui/Input.tsx";
import { LoadError } from "../kit/LoadError.tsx";
import { Pill } from "../kit/Pill.tsx";
import { SaveBar } from "../kit/SaveBar.tsx";
import { SectionCard } from "../kit/SectionCard.tsx";
import { SettingRow } from "../kit/SettingRow.tsx";
import { SkeletonRows } from "../kit/SkeletonRows.tsx";
import { useSettingsForm } from "../kit/useSettingsForm.ts";

export const PROFILE_TEXTS = {
  nameEmpty: "Enter your name.",
  nameLong: "Use 100 characters or fewer.",
  saved: "Name saved",
} as const;
export const NAME_MAX = 100;

export function checkName(name: string): string | undefined {
  const trimmed = name.trim();
  if (trimmed === "") return PROFILE_TEXTS.nameEmpty;
  if (trimmed.length > NAME_MAX) return PROFILE_TEXTS.nameLong;
  return undefined;
}

function ProfileForm({ fullName, email, verified }: { fullName: string; email: string; verified: boolean | undefined }) {
  const form = useSettingsForm({
    source: "account.profile",
    baseline: { fullName },
    fieldIds: { fullName: "profile-name-input" },
    validate: (draft) => ({ fullName: checkName(draft.fullName) }),
    save: async (draft) => {
      const name = draft.fullName.trim();
      await accountProfileService.updateFullName(name);
      const user = useAuthStore.getState().user;
      useAuthStore.setState({ user: { ...user, fullName: name } });
      return { fullName: name };
    },
    serverFields: { fullName: "fullName" },
    savedMessage: PROFILE_TEXTS.saved,
  });
  return (
    <>
      <SectionCard title="Profile" description="How you appear to people in your organization.">
        <SettingRow
          label="Name"
          labelFor="profile-name-input"
          description="Shown to members of your organization, for example on shared connections."
          takesEffect="After you save, everywhere you're signed in"
        >
          <Input
            id="profile-name-input"
            data-testid="profile-name-input"
            value={form.draft.fullName}
            aria-invalid={!!form.fieldErrors.fullName}
            onChange={(event) => form.setField("fullName", event.target.value)}
          />
          <p className="tw-settings-row__hint">{`1–100 characters · ${form.draft.fullName.trim().length}/100`}</p>
          {form.fieldErrors.fullName ? <p className="tw-field-error" role="alert">{form.fieldErrors.fullName}</p> : null}
        </SettingRow>
        <SettingRow
          label="Email"
          labelFor="profile-email"
          description={
            <>
              {"You sign in with this address and we send security alerts to it. It can't be changed here — contact "}
              <a href={`mailto:${supportEmail()}`}>{supportEmail()}</a>
              {" to change it."}
            </>
          }
        >
          <Input id="profile-email" readOnly value={email} />
          {verified === undefined ? null : verified ? <Pill tone="success">Verified</Pill> : <Pill tone="warning">Not verified</Pill>}
        </SettingRow>
      </SectionCard>
      <SaveBar dirty={form.dirty} saving={form.saving} error={form.saveError} save={() => void form.submit()} discard={form.discard} justSaved={form.justSaved} />
    </>
  );
}

export function ProfilePage() {
  const user = useAuthStore((s) => s.user);
  const error = useAuthStore((s) => s.error);
  const loading = useAuthStore((s) => s.loading);
  if (!user) {
    if (error && !loading) return <LoadError title="Couldn't load your profile" message={error} onRetry={() => void useAuthStore.getState().fetchUserProfile()} />;
    return <SkeletonRows label="Loading profile" />;
  }
  const verified = typeof user.isEmailVerified === "boolean" ? user.isEmailVerified : undefined;
  return <ProfileForm fullName={typeof user.fullName === "string" ? user.fullName : ""} email={typeof user.email === "string" ? user.email : ""} verified={verified} />;
}
