import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.bson.Document;

List<Document> result = collection.aggregate(Arrays.asList(new Document("$match", new Document("status", "active")), new Document("$group", new Document("_id", "$city").append("total", new Document("$sum", 1))))).into(new ArrayList<>());
