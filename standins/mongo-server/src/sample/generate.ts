// The sample data set: a seeded generator, so every start gives the same shop and events.
import { Decimal128, Long, ObjectId, type Document } from "bson";
import type { Catalog } from "../engine/catalog.js";

export const SAMPLE_SEED = 20240611;
export const SAMPLE_COUNTS = { customers: 600, products: 150, orders: 12000, events: 3000 };

// mulberry32: small, fast and the same everywhere.
function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const FIRST = ["Ada", "Bela", "Chidi", "Dana", "Emil", "Farah", "Goran", "Hana", "Ivo", "Jun", "Kira", "Luca", "Mira", "Nils", "Olga", "Pavel", "Quinn", "Rosa", "Sami", "Tove"];
const LAST = ["Novak", "Okafor", "Lindqvist", "Moreau", "Tanaka", "Silva", "Kowalski", "Haddad", "Berg", "Rossi", "Ivanova", "Mendes"];
const CITIES = [["Lisbon", "PT"], ["Oslo", "NO"], ["Lagos", "NG"], ["Kyoto", "JP"], ["Lyon", "FR"], ["Porto", "PT"], ["Gdansk", "PL"], ["Austin", "US"]];
const CATEGORIES = ["books", "garden", "kitchen", "toys", "tools", "music", "outdoor"];
const ADJECTIVES = ["Sturdy", "Compact", "Classic", "Bright", "Quiet", "Nimble", "Rustic"];
const NOUNS = ["Kettle", "Lantern", "Trowel", "Notebook", "Drum", "Tent", "Chisel", "Puzzle", "Teapot", "Hammock"];
const STATUSES = ["pending", "paid", "shipped", "delivered", "cancelled"];
const LEVELS = ["debug", "info", "info", "info", "warn", "error"];

export function generateSample(seed = SAMPLE_SEED): { shop: Record<string, Document[]>; events: Record<string, Document[]> } {
  const rnd = random(seed);
  const int = (n: number) => Math.floor(rnd() * n);
  const pick = <T>(xs: readonly T[]) => xs[int(xs.length)];
  const base = Date.UTC(2023, 0, 1);
  const day = 86400000;
  const oid = (at: number) => {
    const bytes = new Uint8Array(12);
    new DataView(bytes.buffer).setUint32(0, Math.floor(at / 1000));
    for (let i = 4; i < 12; i++) bytes[i] = int(256);
    return new ObjectId(bytes);
  };
  const money = (cents: number) => Decimal128.fromString((cents / 100).toFixed(2));

  const customers: Document[] = [];
  for (let i = 0; i < SAMPLE_COUNTS.customers; i++) {
    const first = pick(FIRST);
    const last = pick(LAST);
    const [city, country] = pick(CITIES);
    const createdAt = new Date(base + int(365) * day + int(day));
    const lat = rnd() * 180 - 90;
    const lng = rnd() * 360 - 180;
    customers.push({
      _id: oid(createdAt.getTime()),
      name: `${first} ${last}`,
      email: `${first}.${last}.${i}@example.com`.toLowerCase(),
      address: { street: `${1 + int(200)} ${pick(NOUNS)} Street`, city, zip: String(10000 + int(89999)), country, geo: { lat, lng }, location: { type: "Point", coordinates: [lng, lat] } },
      createdAt,
      loyalty: { tier: pick(["bronze", "silver", "gold"]), points: int(5000) },
      tags: Array.from({ length: int(3) }, () => pick(["newsletter", "vip", "wholesale", "returns"])),
    });
  }

  const products: Document[] = [];
  for (let i = 0; i < SAMPLE_COUNTS.products; i++) {
    const cents = 199 + int(20000);
    products.push({
      _id: oid(base + i * 1000),
      sku: `SKU-${String(i).padStart(5, "0")}`,
      name: `${pick(ADJECTIVES)} ${pick(NOUNS)}`,
      category: pick(CATEGORIES),
      price: money(cents),
      stock: int(500),
      dimensions: { w: 1 + int(60), h: 1 + int(60), d: 1 + int(60), unit: "cm" },
    });
  }

  const orders: Document[] = [];
  for (let i = 0; i < SAMPLE_COUNTS.orders; i++) {
    const customer = pick(customers);
    const orderDate = new Date(base + int(730) * day + int(day));
    let total = 0;
    const items = Array.from({ length: 1 + int(5) }, () => {
      const p = pick(products);
      const qty = 1 + int(4);
      const cents = Math.round(Number(p.price.toString()) * 100);
      total += cents * qty;
      return { productId: p._id, sku: p.sku, qty, price: p.price };
    });
    orders.push({
      _id: oid(orderDate.getTime()),
      number: Long.fromNumber(1_000_000_000_000 + i),
      customerId: customer._id,
      orderDate,
      status: pick(STATUSES),
      items,
      total: money(total),
      shipping: { method: pick(["standard", "express", "pickup"]), address: customer.address },
    });
  }

  const events: Document[] = [];
  for (let i = 0; i < SAMPLE_COUNTS.events; i++) {
    const level = pick(LEVELS);
    const at = new Date(base + int(60) * day + int(day));
    const kind = int(4);
    const payload: Document =
      kind === 0 ? { http: { method: pick(["GET", "POST", "PUT"]), path: `/api/${pick(NOUNS).toLowerCase()}`, status: pick([200, 201, 404, 500]), timings: { dnsMs: rnd() * 5, ttfbMs: rnd() * 300 } } }
        : kind === 1 ? { job: { name: pick(["reindex", "export", "digest"]), attempts: [{ n: 1, ok: false, error: { code: 7, detail: { retry: true } } }, { n: 2, ok: level !== "error" }] } }
          : kind === 2 ? { metric: { name: "queue.depth", value: int(1000), tags: { region: pick(["eu", "us", "ap"]), shard: int(8) } } }
            : { note: pick(["deploy", "restart", "config change"]), by: { user: pick(FIRST).toLowerCase(), roles: ["ops"] }, count: Long.fromNumber(int(100000)) };
    events.push({ _id: oid(at.getTime()), at, level, source: pick(["api", "worker", "scheduler"]), ...payload });
  }
  return { shop: { customers, products, orders }, events: { events } };
}

export function loadSample(catalog: Catalog): void {
  const data = generateSample();
  for (const [db, collections] of Object.entries(data)) {
    for (const [name, docs] of Object.entries(collections)) {
      const coll = catalog.writable(db, name);
      for (const doc of docs) coll.insert(doc);
    }
  }
  catalog.collection("shop", "customers")!.createIndex({ key: { email: 1 }, name: "email_1", unique: true });
  catalog.collection("shop", "customers")!.createIndex({ key: { "address.location": "2dsphere" }, name: "address.location_2dsphere", "2dsphereIndexVersion": 3 });
  catalog.collection("shop", "orders")!.createIndex({ key: { customerId: 1 }, name: "customerId_1" });
  catalog.collection("shop", "orders")!.createIndex({ key: { orderDate: -1 }, name: "orderDate_-1" });
  catalog.createCollection("events", "errors", { viewOn: "events", pipeline: [{ $match: { level: "error" } }, { $sort: { at: -1 } }] });
  catalog.createCollection("shop", "order_totals", {
    viewOn: "orders",
    pipeline: [{ $group: { _id: "$customerId", orders: { $sum: 1 }, lastOrder: { $max: "$orderDate" } } }],
  });
}
