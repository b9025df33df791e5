import com.mongodb.client.MongoClient;
import com.mongodb.client.MongoClients;
import com.mongodb.client.MongoCollection;
import java.util.ArrayList;
import java.util.List;
import org.bson.Document;

try (MongoClient client = MongoClients.create("YOUR_MONGODB_URI")) {
    MongoCollection<Document> collection = client.getDatabase("shop").getCollection("orders");
    List<Document> result = collection.find(new Document("age", new Document("$gt", 30))).limit(20).into(new ArrayList<>());
    System.out.println(result);
}
