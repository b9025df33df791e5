from bson import Binary
from bson import Decimal128
from bson import Int64
from bson import MaxKey
from bson import MinKey
from bson import ObjectId
from bson import Regex
from bson import Timestamp
import base64

result = list(collection.find({'s': 'it\'s "q" \\ \n\t\b\f\x01é😀', 'i': 42, 'big': 3000000000, 'd': 1.5, 'whole': 2.0, 't': True, 'n': None, 'arr': [1, 'x'], 'doc': {'inner': {}}, 'oid': ObjectId('65a1b2c3d4e5f60718293a4b'), 'i32': 7, 'i64': Int64(9007199254740993), 'dec': Decimal128('12.345'), 're': Regex('^ab.c', 'i'), 'bin': Binary(base64.b64decode('AQID'), 0), 'ts': Timestamp(1700000000, 1), 'lo': MinKey(), 'hi': MaxKey(), 'a.b': -3}))
