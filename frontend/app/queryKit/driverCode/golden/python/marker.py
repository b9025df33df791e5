from datetime import datetime, timezone

result = list(collection.find({'note': '__TWCK_EXPORT_DATE_0_0__', 'at': datetime(2024, 1, 1, 0, 0, 0, 0, tzinfo=timezone.utc)}))
