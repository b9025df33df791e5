import com.mongodb.client.model.Filters;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.bson.Document;

List<Document> result = collection.find(Filters.and(Filters.and(Filters.gt("age", 30), Filters.lt("age", 60)), Filters.eq("name", "Ann"), Filters.or(Filters.eq("a", 1), Filters.in("b", Arrays.asList(1, 2))))).into(new ArrayList<>());
