import java.util.ArrayList;
import java.util.List;
import org.bson.Document;

List<Document> result = collection.find(new Document("note", "__TWCK_EXPORT_DATE_0_0__").append("at", new java.util.Date(1704067200000L))).into(new ArrayList<>());
