import type { ReactNode } from "react";

export function SettingRow(props: { label: string; description?: ReactNode; takesEffect?: string; control?: ReactNode; status?: ReactNode; children?: ReactNode; labelFor?: string }) {
  return (
    <div className="tw-settings-row" role="group" aria-label={props.label}>
      <div className="tw-settings-row__text">
        {props.labelFor ? <label htmlFor={props.labelFor}>{props.label}</label> : <span className="tw-settings-row__label">{props.label}</span>}
        {props.description ? <p>{props.description}</p> : null}
        {props.takesEffect ? <p className="tw-settings-row__effect">Takes effect: {props.takesEffect}</p> : null}
      </div>
      <div className="tw-settings-row__control">
        {props.control}
        {props.status}
      </div>
      {props.children}
    </div>
  );
}
