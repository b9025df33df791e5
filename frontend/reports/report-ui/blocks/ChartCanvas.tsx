// chart.js with only what the four chart types draw: tree-shaken, and imported
// by report pages alone.
import {
  ArcElement,
  BarController,
  BarElement,
  CategoryScale,
  Chart,
  DoughnutController,
  Legend,
  LinearScale,
  LineController,
  LineElement,
  PieController,
  PointElement,
  Tooltip,
  type ChartConfiguration,
} from "chart.js";
import { useEffect, useRef } from "react";
import type { ReportTheme } from "../theme.ts";
import { CHART_THEMES, compactTick, showsLegend, type ChartType, type ShapedChart } from "./chartData.ts";

Chart.register(BarController, BarElement, LineController, LineElement, PointElement, PieController, DoughnutController, ArcElement, CategoryScale, LinearScale, Legend, Tooltip);

function chartConfiguration(type: ChartType, shaped: ShapedChart, theme: ReportTheme): ChartConfiguration {
  const colours = CHART_THEMES[theme];
  const valueText = new Intl.NumberFormat(undefined, { maximumFractionDigits: 2 });
  const round = type === "pie" || type === "doughnut";
  return {
    type,
    data: shaped as ChartConfiguration["data"],
    options: {
      responsive: true,
      maintainAspectRatio: false,
      animation: false,
      plugins: {
        title: { display: false },
        legend: {
          display: showsLegend(type, shaped.datasets.length),
          position: "bottom",
          labels: { usePointStyle: true, pointStyle: "circle", boxWidth: 8, boxHeight: 8, padding: 16, color: colours.text },
        },
        tooltip: {
          backgroundColor: colours.tooltipBackground,
          borderColor: colours.tooltipBorder,
          borderWidth: 1,
          padding: 10,
          titleColor: colours.text,
          bodyColor: colours.text,
          usePointStyle: true,
          boxWidth: 8,
          boxHeight: 8,
          callbacks: {
            label: (item) => {
              const raw = typeof item.raw === "number" ? item.raw : Number(item.raw);
              return `${round ? item.label : (item.dataset.label ?? "")}: ${valueText.format(raw)}`;
            },
          },
        },
      },
      ...(round
        ? {}
        : {
            scales: {
              x: { grid: { display: false }, ticks: { maxRotation: 0, autoSkipPadding: 12, color: colours.muted } },
              y: {
                beginAtZero: true,
                grid: { color: colours.grid, lineWidth: 1 },
                ticks: { color: colours.muted, callback: (value) => compactTick(Number(value)) },
              },
            },
          }),
    },
  } as ChartConfiguration;
}

export function ChartCanvas({ type, shaped, theme, label }: { type: ChartType; shaped: ShapedChart; theme: ReportTheme; label: string }) {
  const canvas = useRef<HTMLCanvasElement | null>(null);
  useEffect(() => {
    if (!canvas.current) return;
    const chart = new Chart(canvas.current, chartConfiguration(type, shaped, theme));
    return () => chart.destroy();
  }, [type, shaped, theme]);
  return <canvas ref={canvas} role="img" aria-label={label} />;
}
