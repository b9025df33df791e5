import java.util.ArrayList;
import java.util.List;
import org.bson.Document;

List<Document> result = collection.find(new Document("status", "active").append("createdAt", new Document("$gte", new java.util.Date(1704067200000L)))).projection(new Document("name", 1).append("_id", 0)).sort(new Document("createdAt", -1)).skip(10).limit(5).into(new ArrayList<>());
