import { useState } from "react";
import { Input } from "../../../app/shared/ui/Input.tsx";
import { BlockHeader, blockHeaderProps } from "./BlockHeader.tsx";
import { BlockSettingsDialog, DraftButtons, SettingsField, useSettingsDraft } from "./BlockSettingsDialog.tsx";
import type { BlockProps } from "./blockTypes.ts";
import { isAllowedImageUrl } from "./markdown.ts";

export const IMAGE_TEXTS = {
  failed: "Image failed to load",
  empty: "No image added",
  emptyHint: "Click configure to add an image URL",
  settingsTitle: "Image settings",
  settingsDescription: "Set the image source and caption.",
  caption: "Caption",
  captionPlaceholder: "Image caption...",
  url: "Image URL",
  save: "Save Image",
} as const;

// Drawn in place of a picture that failed or whose address the image rule refuses.
const FAILED_PICTURE =
  "data:image/svg+xml;charset=utf-8," +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">' +
      '<rect width="400" height="300" fill="#f3f4f6"/>' +
      '<text x="200" y="155" text-anchor="middle" font-family="sans-serif" font-size="18" fill="#9ca3af">' +
      IMAGE_TEXTS.failed +
      "</text></svg>",
  );

export function ImageBlock(props: BlockProps) {
  const { block, onConfigChange } = props;
  const imageUrl = typeof block.formatting?.imageUrl === "string" ? block.formatting.imageUrl : "";
  const [failedUrl, setFailedUrl] = useState<string | null>(null);
  const settings = useSettingsDraft(imageUrl);
  const refused = imageUrl !== "" && (!isAllowedImageUrl(imageUrl) || failedUrl === imageUrl);


  return (
    <div className="rb-block rb-image">
      <BlockHeader {...blockHeaderProps(props, settings.openWithSaved)} />
      {imageUrl === "" ? (
        <div className="rb-empty">
          <p>{IMAGE_TEXTS.empty}</p>
          <p className="rb-muted">{IMAGE_TEXTS.emptyHint}</p>
        </div>
      ) : (
        <figure className="rb-image__figure">
          <img
            src={refused ? FAILED_PICTURE : imageUrl}
            alt={refused ? IMAGE_TEXTS.failed : (block.title ?? "")}
            onError={() => setFailedUrl(imageUrl)}
          />
          {block.description ? <figcaption>{block.description}</figcaption> : null}
        </figure>
      )}
      <BlockSettingsDialog
        open={settings.open}
        onOpenChange={settings.setOpen}
        title={IMAGE_TEXTS.settingsTitle}
        description={IMAGE_TEXTS.settingsDescription}
      >
        <SettingsField label={IMAGE_TEXTS.caption} htmlFor={`image-caption-${block.id}`}>
          <Input
            id={`image-caption-${block.id}`}
            placeholder={IMAGE_TEXTS.captionPlaceholder}
            value={block.description ?? ""}
            onChange={(event) => onConfigChange?.({ description: event.target.value })}
          />
        </SettingsField>
        <SettingsField label={IMAGE_TEXTS.url} htmlFor={`image-url-${block.id}`}>
          <Input id={`image-url-${block.id}`} value={settings.draft} onChange={(event) => settings.setDraft(event.target.value)} />
        </SettingsField>
        <DraftButtons settings={settings} applyLabel={IMAGE_TEXTS.save} onApply={(draft) => onConfigChange?.({ formatting: { ...block.formatting, imageUrl: draft.trim() } })} />
      </BlockSettingsDialog>
    </div>
  );
}
