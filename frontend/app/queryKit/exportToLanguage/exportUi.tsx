// The plain controls the export form uses unless a caller hands it its own.
import { useState, type ComponentType, type ReactNode } from "react";
import { Button } from "../../shared/ui/Button.tsx";

export const CODE_BLOCK_TEXTS = {
  copy: "Copy code",
  copied: "Code copied to clipboard",
  copyFailed: "Failed to copy code",
} as const;

export interface SelectProps {
  id: string;
  value: string;
  placeholder: string;
  options: readonly { value: string; label: string }[];
  onChange: (value: string) => void;
}
export interface CheckboxProps {
  id: string;
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}
export interface CodeBlockProps {
  code: string;
  language: string;
  showLineNumbers: boolean;
  maxHeight: string;
  /** Shown only while there is code to copy; without it the block copies by itself. */
  copyable: boolean;
  onCopy?: () => void;
}
export interface LabelProps {
  htmlFor: string;
  children: ReactNode;
}
export interface BannerProps {
  variant: "danger";
  children: ReactNode;
}

export interface ExportUiComponents {
  SelectComponent: ComponentType<SelectProps>;
  CheckboxComponent: ComponentType<CheckboxProps>;
  CodeBlockComponent: ComponentType<CodeBlockProps>;
  LabelComponent: ComponentType<LabelProps>;
  BannerComponent: ComponentType<BannerProps>;
}

function PlainSelect({ id, value, placeholder, options, onChange }: SelectProps) {
  return (
    <select id={id} value={value} onChange={(event) => onChange(event.target.value)}>
      {value === "" ? <option value="">{placeholder}</option> : null}
      {options.map((option) => (
        <option key={option.value} value={option.value}>
          {option.label}
        </option>
      ))}
    </select>
  );
}

function PlainCheckbox({ id, label, checked, onChange }: CheckboxProps) {
  return (
    <label htmlFor={id} className="tw-export-code__option">
      <input id={id} type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} /> {label}
    </label>
  );
}

function PlainCodeBlock({ code, language, showLineNumbers, maxHeight, copyable, onCopy }: CodeBlockProps) {
  const [status, setStatus] = useState<string | null>(null);
  const copy = async () => {
    if (onCopy) return onCopy();
    try {
      await navigator.clipboard.writeText(code);
      setStatus(CODE_BLOCK_TEXTS.copied);
    } catch {
      setStatus(CODE_BLOCK_TEXTS.copyFailed);
    }
  };
  return (
    <div className="tw-export-code__block" style={{ position: "relative" }}>
      <pre data-testid="export-code-output" data-language={language} className={`language-${language}`} style={{ maxHeight, overflow: "auto" }}>
        <code>
          {code.split("\n").map((line, index) => (
            <span key={index} className="tw-export-code__line" style={{ display: "block" }}>
              {showLineNumbers ? <span aria-hidden="true" className="tw-export-code__number">{`${index + 1}  `}</span> : null}
              {line}
            </span>
          ))}
        </code>
      </pre>
      {copyable ? (
        <Button size="sm" variant="outline" aria-label={CODE_BLOCK_TEXTS.copy} onClick={() => void copy()}>
          {CODE_BLOCK_TEXTS.copy}
        </Button>
      ) : null}
      {status ? <span role="status">{status}</span> : null}
    </div>
  );
}

function PlainLabel({ htmlFor, children }: LabelProps) {
  return <label htmlFor={htmlFor}>{children}</label>;
}

function DangerBanner({ children }: BannerProps) {
  return (
    <div role="alert" className="tw-alert tw-alert--destructive" data-testid="export-code-error">
      {children}
    </div>
  );
}

export const DEFAULT_EXPORT_UI: ExportUiComponents = {
  SelectComponent: PlainSelect,
  CheckboxComponent: PlainCheckbox,
  CodeBlockComponent: PlainCodeBlock,
  LabelComponent: PlainLabel,
  BannerComponent: DangerBanner,
};
