import java.util.ArrayList;
import java.util.Arrays;
import java.util.Base64;
import java.util.List;
import org.bson.BsonRegularExpression;
import org.bson.BsonTimestamp;
import org.bson.Document;
import org.bson.types.Binary;
import org.bson.types.Decimal128;
import org.bson.types.MaxKey;
import org.bson.types.MinKey;
import org.bson.types.ObjectId;

List<Document> result = collection.find(new Document("s", "it's \"q\" \\ \n\t\b\f\u0001é😀").append("i", 42).append("big", 3000000000L).append("d", 1.5).append("whole", 2.0).append("t", true).append("n", null).append("arr", Arrays.asList(1, "x")).append("doc", new Document("inner", new Document())).append("oid", new ObjectId("65a1b2c3d4e5f60718293a4b")).append("i32", 7).append("i64", 9007199254740993L).append("dec", Decimal128.parse("12.345")).append("re", new BsonRegularExpression("^ab.c", "i")).append("bin", new Binary((byte) 0, Base64.getDecoder().decode("AQID"))).append("ts", new BsonTimestamp(1700000000, 1)).append("lo", new MinKey()).append("hi", new MaxKey()).append("a.b", -3)).into(new ArrayList<>());
